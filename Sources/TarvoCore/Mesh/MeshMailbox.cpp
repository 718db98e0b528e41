#include "Mesh/MeshMailbox.hpp"
