#pragma once
// The greeting between a client and a server of this runtime on a non-raw
// connection: the server's banner, the client's proof and the server's
// confirmation (words little-endian). Both sides read these constants here.
#include <cstdint>

// "KV:Torvik-Connect" and its NUL.
inline constexpr char kGreetingBanner[] = "KV:Torvik-Connect";
inline constexpr int kGreetingBannerSize = 18;
// What a full server sends in place of the banner before it closes.
inline constexpr char kGreetingRefusal[] = "KV:BYE";
inline constexpr int kGreetingRefusalSize = 6;

// The client's answer: two proof words, the size 16, a reserved word.
inline constexpr uint32_t kClientProof1 = 0x4B56434Cu;
inline constexpr uint32_t kClientProof2 = 0x1E7A9C35u;
inline constexpr int kClientAnswerSize = 16;
// The server's confirmation: two proof words and the size 12.
inline constexpr uint32_t kServerProof1 = 0x4B565352u;
inline constexpr uint32_t kServerProof2 = 0x63B2D10Fu;
inline constexpr int kServerConfirmationSize = 12;
