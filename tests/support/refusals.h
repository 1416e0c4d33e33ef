#pragma once
// What an entry field says when it refuses a key or a value, as a user reads it.
namespace refusals {
inline constexpr const char* kTooWide = "Broj je predugačak za polje";
inline constexpr const char* kWhole = "Polje prima samo cele brojeve";
inline constexpr const char* kDecimals = "Previše decimala za polje";
inline constexpr const char* kNotNumber = "U polje se upisuje samo broj";
inline constexpr const char* kBadDate = "Neispravan datum";
inline constexpr const char* kDateKeys = "Datum se upisuje kao dd.mm.gggg";
inline constexpr const char* kTooLong = "Unos je predugačak za polje";
}  // namespace refusals
