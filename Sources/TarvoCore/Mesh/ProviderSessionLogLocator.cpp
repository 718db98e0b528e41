#include "Mesh/ProviderSessionLogLocator.hpp"
