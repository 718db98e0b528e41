#include "Mesh/MeshPendingWorkContext.hpp"
