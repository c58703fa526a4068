#pragma once
// The built-in passphrase of the program's text table, kept as two pieces and joined where it is
// used. The build step enciphers the table under the same value; at run time the setting
// Options\TextTableKey may replace it (this is its default).
namespace TextTableKey {
inline constexpr char PieceA[] = "092B0B1DF53572A13C50"; // 20 characters
inline constexpr char PieceB[] = "1078151DBCB5";         // 12 characters
}
