#pragma once
// The resource directory of a loaded executable image, walked once and whole before the program
// trusts the system's look-up with it: a damaged download or a crafted installer may hold a tree
// whose branches loop or point anywhere, and the look-up would follow them.
#include <cstdint>

// Whether the image's resource tree is sound: every directory, name and data entry lies inside the
// part of the tree's section that the file holds, the tree has the three levels (type, name,
// language) and no directory is reached twice (a data entry may be shared by several names), and
// every item's bytes lie inside a section that the file holds. `image` is the image as the system
// loader maps it (headers first, each section at its relative address), `imageSize` bytes readable;
// `fileSize` is the size of the file it was mapped from (0 when unknown). An image with no tree at
// all is sound.
bool ResourceTreeSound(const unsigned char* image, uint64_t imageSize, uint64_t fileSize);
