#!/usr/bin/env python3
"""Writes the bundled example runs under examples/, one directory per mode.

Trees are random rooted binary trees with labelled leaves and branch lengths,
like real data: Yule (pure birth) trees against PDA (uniform) trees. The same
seed writes the same files.
"""
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "examples")


def fmt_len(x):
    s = "%.6f" % x
    s = s.rstrip("0").rstrip(".")
    return s if s else "0"


def newick(children, root, names, lengths):
    """Writes a tree given as child lists, iteratively."""
    out = []
    stack = [(root, 0)]
    while stack:
        node, state = stack.pop()
        kids = children.get(node)
        if not kids:
            out.append(names[node])
            if node != root:
                out.append(":" + fmt_len(lengths[node]))
            continue
        if state == 0:
            out.append("(")
            stack.append((node, 1))
            stack.append((kids[0], 0))
        elif state == 1:
            out.append(",")
            stack.append((node, 2))
            stack.append((kids[1], 0))
        else:
            out.append(")")
            if node != root:
                out.append(":" + fmt_len(lengths[node]))
    return "".join(out) + ";"


def yule(rng, n):
    # Pure birth: a uniformly chosen lineage splits until there are n.
    children, alive, nxt = {}, [0], 1
    while len(alive) < n:
        k = alive.pop(rng.randrange(len(alive)))
        children[k] = [nxt, nxt + 1] if rng.random() < 0.5 else [nxt + 1, nxt]
        alive += [nxt, nxt + 1]
        nxt += 2
    return children, alive


def pda(rng, n):
    # Each new leaf joins a uniformly chosen edge, the root edge included.
    children, parent = {0: [1, 2]}, {1: 0, 2: 0}
    root, nxt, leaves = 0, 3, [1, 2]
    while len(leaves) < n:
        nodes = list(parent.keys()) + [root]
        e = rng.choice(nodes)
        mid, leaf = nxt, nxt + 1
        nxt += 2
        if e == root:
            root = mid
        else:
            p = parent[e]
            children[p] = [mid if c == e else c for c in children[p]]
            parent[mid] = p
        children[mid] = [e, leaf] if rng.random() < 0.5 else [leaf, e]
        parent[e] = mid
        parent[leaf] = mid
        leaves.append(leaf)
    return children, leaves, root


def tree_text(rng, model, n):
    if model == "yule":
        children, leaves = yule(rng, n)
        root = 0
    else:
        children, leaves, root = pda(rng, n)
    nodes = set(children) | set(leaves)
    lengths = {k: rng.expovariate(1.0) for k in nodes}
    labels = ["t%d" % (i + 1) for i in range(len(leaves))]
    rng.shuffle(labels)
    names = dict(zip(leaves, labels))
    return newick(children, root, names, lengths)


def trees(rng, model, count, n):
    return [tree_text(rng, model, n) for _ in range(count)]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def ctl(mode_lines, extra=""):
    return (
        "# shapegp example run\n"
        "seed : i : 7\n"
        + mode_lines
        + "max_init_depth : i : 2\n"
        "n_targets : i : 2\n"
        "pop_size : i : 40\n"
        "p_cross : f : 0.3\n"
        "p_mut : f : 0.3\n"
        "max_gen : i : 15\n"
        "max_stasis : i : 8\n"
        "max_weed : i : 5\n"
        "weed_scale : f : 0.01\n"
        "n_report : i : 5\n" + extra
    )


def all_shapes(n):
    """All shapes with n leaves, in the program's enumeration order."""
    table = [["x"] for _ in range(max(n, 1) + 1)]
    for k in range(2, n + 1):
        acc = []
        for j in range(1, k // 2 + 1):
            a, b = table[k - j], table[j]
            for i in range(len(a)):
                start = i if (k % 2 == 0 and j == k // 2) else 0
                for l in range(start, len(b)):
                    acc.insert(0, (a[i], b[l]))
        table[k] = acc
    return table[n]


def measures(t):
    """(leaves, sackin, cherries) of a nested-pair shape."""
    if t == "x":
        return 1, 0, 0
    l, r = measures(t[0]), measures(t[1])
    n = l[0] + r[0]
    cherry = 1 if (t[0] == "x" and t[1] == "x") else 0
    return n, l[1] + r[1] + n, l[2] + r[2] + cherry


def main():
    rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 2026)
    n = 16

    # align: tree i of one file is paired with tree i of the other.
    write(os.path.join(OUT, "align/yule.tre"), "\n".join(trees(rng, "yule", 60, n)) + "\n")
    write(os.path.join(OUT, "align/pda.tre"), "\n".join(trees(rng, "pda", 60, n)) + "\n")
    write(os.path.join(OUT, "align/run.ctl"),
          ctl("align_tree1 : s : yule.tre\nalign_tree2 : s : pda.tre\n"))

    # unalign: a null sample against an alternative sample.
    write(os.path.join(OUT, "unalign/null.tre"), "\n".join(trees(rng, "yule", 100, n)) + "\n")
    write(os.path.join(OUT, "unalign/alt.tre"), "\n".join(trees(rng, "pda", 80, n)) + "\n")
    write(os.path.join(OUT, "unalign/run.ctl"),
          ctl("unalign_tree1 : s : null.tre\nunalign_tree2 : s : alt.tre\n"))

    # chunk: pairs of (reference, alternative) tree files.
    for i, (m, k) in enumerate([(60, 20), (60, 40)], 1):
        write(os.path.join(OUT, "chunk/ref%d.tre" % i), "\n".join(trees(rng, "yule", m, n)) + "\n")
        write(os.path.join(OUT, "chunk/alt%d.tre" % i), "\n".join(trees(rng, "pda", k, n)) + "\n")
    write(os.path.join(OUT, "chunk/pairs.txt"),
          "# reference, then alternative\nref1.tre\nalt1.tre\n\nref2.tre\nalt2.tre\n")
    write(os.path.join(OUT, "chunk/run.ctl"), ctl("chunk_file : s : pairs.txt\n"))

    # sl: each single (a PDA tree) against the members of its group (Yule trees).
    singles, groups = [], []
    for g in range(25):
        singles.append(tree_text(rng, "pda", n))
        groups.append("# group %d\n" % (g + 1) + "\n".join(trees(rng, "yule", rng.randint(2, 4), n)) + "\n")
    write(os.path.join(OUT, "sl/data.s"), "\n".join(singles) + "\n")
    write(os.path.join(OUT, "sl/data.l"), "\n".join(groups))
    write(os.path.join(OUT, "sl/run.ctl"), ctl("sl_pre : s : data\n"))

    # qf: a matrix over all 23 shapes of 8 leaves: the product of differences
    # of their Sackin indices and cherry counts (positive semi-definite).
    shapes = all_shapes(8)
    ms = [measures(s) for s in shapes]
    rows = []
    for a in ms:
        rows.append("\t".join("%g" % (a[1] * b[1] / 100.0 + a[2] * b[2]) for b in ms))
    write(os.path.join(OUT, "qf/qf8.txt"), "\n".join(rows) + "\n")
    write(os.path.join(OUT, "qf/run.ctl"), ctl("qf_matrix : s : qf8.txt\n"))


if __name__ == "__main__":
    main()
