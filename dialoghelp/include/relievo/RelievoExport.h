/*
 * Gives RELIEVO_API default visibility while the library itself is being built.
 */
#pragma once

#if defined(RELIEVO_BUILDING)
#define RELIEVO_API __attribute__((visibility("default")))
#else
#define RELIEVO_API
#endif
