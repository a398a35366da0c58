// A module that needs a symbol nothing defines: with immediate binding it
// must fail to load rather than fail at its first call.
extern "C" double kvx_symbol_nobody_defines(double);

extern "C" double kvx_unbound(double x) { return kvx_symbol_nobody_defines(x); }
