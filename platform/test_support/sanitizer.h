// Whether the test program runs under AddressSanitizer, which reserves more
// address space than a test that lowers the address-space limit leaves it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MALVEXA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MALVEXA_ADDRESS_SANITIZER 1
#endif
#endif
