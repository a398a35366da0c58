#pragma once
// Registration of every built-in family at start-up.
//
// Built-ins are numbered from 0 in registration order and compiled code
// calls them by number, so the order of the families here (and of the rows
// inside each family's table) fixes every built-in's index.

// Registers every family, in order, printing each group's label ("Game..",
// "Math..", ...) on the start-up console (init_csol) before the group and
// "Fini\n" at the end. Installs the file area's http, json and zip
// registrars first. Runs once, on the main thread, before any script.
// A name registered twice raises the registry's runtime error.
void InitKVLFunctions();
