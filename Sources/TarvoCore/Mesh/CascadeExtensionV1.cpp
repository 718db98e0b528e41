#include "Mesh/CascadeExtensionV1.hpp"
