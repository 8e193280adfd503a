/* For scripts/check-macos only: the compile gate's SDK has no framework
 * headers. These are the few CoreFoundation declarations Volmira uses, as the
 * macOS SDK declares them (CFBase.h, CFNumber.h, CFURL.h), so that the files
 * using them compile there; a Mac build uses the real framework. */
#ifndef VOLMIRA_CHECK_COREFOUNDATION_H
#define VOLMIRA_CHECK_COREFOUNDATION_H

#include <MacTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef signed long CFIndex;
typedef unsigned long CFTypeID;
typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFURL* CFURLRef;
typedef const struct __CFNumber* CFNumberRef;
typedef struct __CFError* CFErrorRef;

typedef CFIndex CFNumberType;
enum { kCFNumberSInt64Type = 4 };

extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFStringRef kCFURLVolumeAvailableCapacityForImportantUsageKey;

CFTypeID CFGetTypeID(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFTypeID CFNumberGetTypeID(void);
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory);
Boolean CFURLCopyResourcePropertyForKey(CFURLRef url, CFStringRef key, void* propertyValueTypeRefPtr,
                                        CFErrorRef* error);

#ifdef __cplusplus
}
#endif

#endif
