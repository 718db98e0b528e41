#include "Mesh/FreshContextVerifier.hpp"
