#include "Mesh/MeshA2AAcceptance.hpp"
