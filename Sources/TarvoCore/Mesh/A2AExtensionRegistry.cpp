#include "Mesh/A2AExtensionRegistry.hpp"
