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

// Appends `text` to `out` as a JSON string, quotes included, exactly as
// the JSON library writes a string it holds: json_text's replacements
// made, quote and backslash escaped, the control characters as \b \f \n
// \r \t or \u00XX, everything else (UTF-8 included) as it is. Writers of
// JSON text that do not build a document (the streamed reports) put every
// string through this.
void append_json_string(std::string& out, std::string_view text);

#endif
