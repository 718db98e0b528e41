#include "Mesh/TextBridgeRenderer.hpp"
