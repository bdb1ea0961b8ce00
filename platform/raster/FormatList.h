// The pixel layouts the rasterizer draws into and samples from, as one list. Each entry names a
// trait in Pixels.h (its whole description: layout, whether it renders, whether it samples) and a
// raster::Format; the enum, the tables of operations, the mask table and Direct3D's texture list
// are all made from it, so a new layout is one trait and one entry here.
#pragma once

#define VX_RASTER_FORMATS(X) X(A8R8G8B8) X(X8R8G8B8) X(R5G6B5) X(X1R5G5B5) X(A1R5G5B5) X(A4R4G4B4)
