#include "treeAE.hpp"
