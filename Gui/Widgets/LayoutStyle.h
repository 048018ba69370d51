#pragma once

// How the Devices screen lays out its drives: a chassis of bays (cards, the drives
// without a bay as list rows), a grid of cards, or one row per drive. A card treats
// Appliance and Card alike.
enum class LayoutStyle : int {
    Appliance = 0,
    Card = 1,
    List = 2,
};
