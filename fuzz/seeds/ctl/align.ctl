# shapegp example run
seed : i : 7
align_tree1 : s : yule.tre
align_tree2 : s : pda.tre
max_init_depth : i : 2
n_targets : i : 2
pop_size : i : 40
p_cross : f : 0.3
p_mut : f : 0.3
max_gen : i : 15
max_stasis : i : 8
max_weed : i : 5
weed_scale : f : 0.01
n_report : i : 5
