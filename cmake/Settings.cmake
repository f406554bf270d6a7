# Build-time settings: the only place where the account server and the maker's own
# texts and links are chosen. Override any of them with -D<NAME>=<value> when configuring.
set(PAGORA_SERVER_BASE "http://127.0.0.1:8080/" CACHE STRING
    "Base address of the account server; must end in a slash")
set(PAGORA_BUG_ADDRESS "bugs@pagora.example" CACHE STRING
    "E-mail address shown in the bug-report window")
set(PAGORA_SPONSOR_INSTALLER_URL "https://www.2345.com/haozip/?partner=pagora" CACHE STRING
    "Sponsor link of the first sponsor button (installer of the sponsor's compression tool)")
set(PAGORA_SPONSOR_HOME_URL "https://www.2345.com/?pagora" CACHE STRING
    "Sponsor link of the second sponsor button (the sponsor's home page)")
set(PAGORA_RIGHTS_LINE "Pagora 网页编辑器 © 2012-2026 Pagora 开发组，保留所有权利。" CACHE STRING
    "Rights line of the about window")
set(PAGORA_DISCLAIMER "警告：本程序受著作权法保护，未经授权不得复制或传播本程序的任何部分。" CACHE STRING
    "Warning against unauthorised copies in the about window")
if(NOT PAGORA_SERVER_BASE MATCHES "/$")
    message(FATAL_ERROR "PAGORA_SERVER_BASE must end in a slash: ${PAGORA_SERVER_BASE}")
endif()
