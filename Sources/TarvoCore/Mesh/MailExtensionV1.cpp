#include "Mesh/MailExtensionV1.hpp"
