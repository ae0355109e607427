# The Fluent parser's dump tool: prints a parsed resource as JSON in the shape of the published
# Fluent fixtures; tests/i18n/test_fluent_syntax.py compares it with them and with a reference
# parser.
add_executable(fluent_dump ${CMAKE_SOURCE_DIR}/tests/i18n/fluent_dump.cpp)
target_compile_options(fluent_dump PRIVATE ${YELMO_WARNINGS})
target_link_libraries(fluent_dump PRIVATE yelmo_core)
