// Wall and floor colours (not built yet).
#include "core/GameManager.h"
#include "store/ColorManager.h"

void ColorManager::checkColorMainWall(int) {}
void ColorManager::checkColorMainFloor(int) {}
void ColorManager::checkColorDepotWall(int) {}
void ColorManager::checkColorDepotFloor(int) {}
void ColorManager::checkColorMakeWall(int) {}
void ColorManager::checkColorMakeFloor(int) {}
