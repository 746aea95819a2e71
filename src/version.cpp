/*
 * Answers the identity queries from VORN_ macros, so callers need not include app_config.h.
 */
#include "version.h"

#include "app_config.h"

namespace vorn_lib {
std::string_view product_name() { return VORN_PRODUCT_NAME; }
std::string_view version() { return VORN_VERSION; }
std::string_view identifier() { return VORN_IDENTIFIER; }
}  // namespace vorn_lib
