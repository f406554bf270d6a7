/*
 * prompts() returns whatever setPrompts installed, or else one static QtPrompts; installing null
 * restores it.
 */
#include "prompts.h"

#include "qtprompts.h"

namespace {
Prompts *installed = nullptr;
}

Prompts &prompts() {
    if (installed)
        return *installed;
    static QtPrompts qtPrompts;
    return qtPrompts;
}

void setPrompts(Prompts *replacement) {
    installed = replacement;
}
