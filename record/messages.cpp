/*
 * Escapes control bytes in text through cli::printable before it reaches the terminal.
 */
#include "record/messages.h"

#include "cli/messages.h"

namespace kolmaren::record {

std::string shown(std::string text) { return cli::printable(text); }

}  // namespace kolmaren::record
