# pagora_server_protocol: the server's request-line and query parsing, Qt Core only. Its own
# library so that the fuzz build can link it without the rest of the server.
add_library(pagora_server_protocol STATIC
    ${CMAKE_CURRENT_LIST_DIR}/serverprotocol.h ${CMAKE_CURRENT_LIST_DIR}/serverprotocol.cpp)
target_include_directories(pagora_server_protocol PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(pagora_server_protocol PUBLIC pagora_base Qt6::Core)
