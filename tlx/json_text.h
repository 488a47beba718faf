// Text from outside tlx (volume labels and messages from the wire, lines of
// a trace, file names, the simulator's replies) as it goes into a JSON
// report. JSON text is UTF-8 and the JSON library refuses to write anything
// else, so every such text passes through json_text first.
#ifndef TOLMA_TLX_JSON_TEXT_H
#define TOLMA_TLX_JSON_TEXT_H

#include <string>
#include <string_view>

// `text` as valid UTF-8: well-formed sequences stay as they are, and each
// byte that does not belong to one (a stray continuation byte, a sequence
// cut short, an overlong form, a surrogate, beyond U+10FFFF) becomes
// U+FFFD. Valid text comes back unchanged.
std::string json_text(std::string_view text);

#endif
