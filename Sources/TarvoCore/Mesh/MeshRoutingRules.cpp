#include "Mesh/MeshRoutingRules.hpp"
