// Visibility of what the panel's runtime exports to a plug-in.
//
// The plug-in is built with hidden visibility; the runtime's classes and
// functions must keep default visibility in every translation unit that
// references them, or the linker binds the references inside the plug-in.
#pragma once

#define HOST_API __attribute__((visibility("default")))
