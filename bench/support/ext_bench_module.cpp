// The functions bench/external_call.cpp calls: trivial, so the call itself
// is what is measured.
extern "C" double kvb_dd(double a, double b) { return a + b; }
extern "C" double kvb_td(const char* text, double b) { return double(text[0]) + b; }
