// Where a debug window goes when a workspace restores it. The workspace reads
// one WindowPlacement per window and hands it to the "w." command that opens
// the window; a front end applies it to its dock, and keeps the bar's own
// sizes (BarSizes) for the next store.
#pragma once

// The saved sizes of a sizeable bar (section "Controlbar<n>").
struct BarSizes {
    int barId = 0;  // the window's control id
    int floatSizeX = -1;
    int floatSizeY = -1;
    int horzDockSizeX = -1;
    int horzDockSizeY = -1;
    int vertDockSizeX = -1;
    int vertDockSizeY = -1;
    int dockHorizontal = 0;  // 1 while docked at the top or bottom
};

// The saved docking and sizes of a bar. Every field is -1 when unknown,
// except the dock-horizontal flag (0).
struct WindowPlacement {
    int mruDockLeft = -1;
    int mruDockRight = -1;
    int mruDockTop = -1;
    int mruDockBottom = -1;
    int mruFloatX = -1;
    int mruFloatY = -1;
    int floatSizeX = -1;
    int floatSizeY = -1;
    int horzDockSizeX = -1;
    int horzDockSizeY = -1;
    int vertDockSizeX = -1;
    int vertDockSizeY = -1;
    int dockHorizontal = 0;
    int additionalData = -1;
    int barId = -1;

    // The bar's sizes as the workspace stores them again.
    BarSizes Sizes() const
    {
        return {barId,         floatSizeX,    floatSizeY,    horzDockSizeX,
                horzDockSizeY, vertDockSizeX, vertDockSizeY, dockHorizontal};
    }
};
