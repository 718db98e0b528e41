#include "Mesh/ProviderOutputFormatMatrix.hpp"
