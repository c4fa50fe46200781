// Masking of login secrets in texts that leave the library.
#pragma once

// Masks login secrets in text (NUL-terminated, changed in place, its length
// kept): every character of the value of a PWD= or PASSWORD= attribute
// (keyword in any case, at a word start; the value up to ";", "}" or the end,
// or a braced value up to its closing brace), and password (null or empty:
// none) wherever it stands as a whole token: neither preceded nor followed by
// an ASCII letter or digit, "_", or a "." that continues a number (a byte
// above ASCII never protects it).  Every other byte stays as it was.
void mask_secrets(char* text, const char* password);
