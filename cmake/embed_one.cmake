# Writes one data file as a C++ byte array (see embed.cmake).
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n"
  "extern const unsigned char qm_embedded_${IDENT}[];\n"
  "extern const unsigned int qm_embedded_${IDENT}_size;\n"
  "alignas(8) const unsigned char qm_embedded_${IDENT}[${size} + 1] = {\n${bytes}0};\n"
  "const unsigned int qm_embedded_${IDENT}_size = ${size};\n")
