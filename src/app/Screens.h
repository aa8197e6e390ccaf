#pragma once
// The program's work areas: each ribbon button's screen (and the routines
// some buttons run) registered with the ScreenRegistry, as main() does at
// start-up and the tests do to check that every button and tile the rights
// allow opens something. The update window registers its own button once it
// exists.

namespace dalu {

void registerProgramScreens();

} // namespace dalu
