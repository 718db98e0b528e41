#include "Mesh/ProviderOutput.hpp"
