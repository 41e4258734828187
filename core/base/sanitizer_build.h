#pragma once

// Whether this build runs under AddressSanitizer (GCC's and Clang's ways of saying so). Its
// shadow memory makes an address-space limit meaningless, and its runtime reads options of its
// own from the environment.
namespace core
{

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool ADDRESS_SANITIZER_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool ADDRESS_SANITIZER_BUILD = true;
#else
inline constexpr bool ADDRESS_SANITIZER_BUILD = false;
#endif
#else
inline constexpr bool ADDRESS_SANITIZER_BUILD = false;
#endif

} // namespace core
