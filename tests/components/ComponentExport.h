#pragma once

// Exports a component's entry point under its plain C name.
#ifdef _WIN32
#define BELMORA_COMPONENT_EXPORT extern "C" __declspec(dllexport)
#else
#define BELMORA_COMPONENT_EXPORT extern "C" __attribute__((visibility("default")))
#endif
