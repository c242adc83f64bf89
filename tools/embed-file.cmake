# Writes a C++ source that holds the bytes of INPUT as the body of FUNCTION (a function in
# namespace einricht returning std::string_view); an absent INPUT gives an empty view.
if(EXISTS "${INPUT}")
  file(READ "${INPUT}" bytes HEX)
else()
  set(bytes "")
endif()
string(REGEX REPLACE "(..)" "'\\\\x\\1'," bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <string_view>\n"
  "namespace einricht {\n"
  "namespace { constexpr char kBytes[] = {${bytes} 0}; }\n"
  "std::string_view ${FUNCTION}() { return std::string_view(kBytes, sizeof kBytes - 1); }\n"
  "}  // namespace einricht\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
