#include "Mesh/A2AJSONRPC.hpp"
