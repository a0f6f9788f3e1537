#include "shapes/Block.h"

Block::Block() : next(nullptr) {}

Block::~Block() = default;
