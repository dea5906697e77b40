#include "main/app/Desktop.h"

#include <cstdlib>
#include <iostream>

namespace swishy {

int runDesktop(int, char**) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::cerr << "swishy: no X11 display (DISPLAY is not set); to play without one, try "
                     "'swishy --replay FILE'\n";
        return 1;
    }
    std::cerr << "swishy: the desktop overlay is not available in this build; try 'swishy --replay FILE'\n";
    return 1;
}

}  // namespace swishy
