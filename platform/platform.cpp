// Linux platform layer: filled in as the window, input and HTTP client land.
namespace kvplatform {
int Placeholder() { return 0; }
}
