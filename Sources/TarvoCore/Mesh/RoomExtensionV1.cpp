#include "Mesh/RoomExtensionV1.hpp"
