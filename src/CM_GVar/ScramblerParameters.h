#pragma once

#include <cstdint>

// The value scrambler's three constants. The installed programs can turn a
// scrambled value back only with the same three.
struct ScramblerParameters {
    std::uint16_t Key = 0;
    std::uint16_t Multiplier = 0;
    std::uint16_t Addend = 0;
};

// The scrambler in force: the start key of ConnectionSettings with the
// deployment's multiplier and addend.
ScramblerParameters CurrentScrambler();
