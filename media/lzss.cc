#include "media/lzss.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int N = kLzssWindowSize;
constexpr int F = kLzssMaxMatch;
constexpr int NIL = N;

// Output byte j is stored at window position (4078 + j) mod 4096, so the
// window is exactly the last 4096 bytes of the output, in front of which
// lies the zeroed window. The decoder therefore needs no window of its own:
// a reference to position p reads `distance` bytes behind the output, and a
// byte from before the start of the output is zero.
inline size_t Distance(size_t out, unsigned position) {
  return ((out + kLzssStartPosition - position - 1) & (N - 1)) + 1;
}

// Copies a reference whose bytes may start in the zeroed window. Stops at the
// capacity.
inline size_t CopyFromStart(uint8_t* dst, size_t out, size_t capacity, size_t distance, size_t length) {
  for (size_t k = 0; k < length && out < capacity; ++k, ++out)
    dst[out] = out >= distance ? dst[out - distance] : 0;
  return out;
}

}  // namespace

bool LzssDecode(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t capacity, size_t* outLength) {
  size_t in = 0, out = 0;
  if (!src) srcLen = 0;
  if (!dst) capacity = 0;

  // A whole group fits when its 16 item bytes are there and 8 references
  // plus the over-copy of the last one fit in the destination.
  constexpr size_t kGroupInput = 1 + 16;
  constexpr size_t kGroupOutput = 8 * F + 8;

  while (in < srcLen && out < capacity) {
    unsigned flags = src[in++];

    if (srcLen - in >= kGroupInput - 1 && capacity - out >= kGroupOutput) {
      if (flags == 0xFF) {  // eight literals, common in pictures and noise
        std::memcpy(dst + out, src + in, 8);
        in += 8;
        out += 8;
        continue;
      }
      for (int item = 0; item < 8; ++item, flags >>= 1) {
        if (flags & 1) {
          dst[out++] = src[in++];
          continue;
        }
        unsigned a = src[in], b = src[in + 1];
        in += 2;
        size_t length = (b & 0x0F) + 3;
        size_t distance = Distance(out, a | ((b & 0xF0) << 4));
        if (distance > out) {
          out = CopyFromStart(dst, out, capacity, distance, length);
        } else if (distance >= 8) {
          // Three 8-byte copies cover 18 bytes; each reads bytes already
          // written, and the spill past `length` is overwritten later.
          const uint8_t* from = dst + out - distance;
          uint8_t* to = dst + out;
          std::memcpy(to, from, 8);
          std::memcpy(to + 8, from + 8, 8);
          std::memcpy(to + 16, from + 16, 8);
          out += length;
        } else if (distance == 1) {
          std::memset(dst + out, dst[out - 1], length);
          out += length;
        } else {
          uint8_t* to = dst + out;
          const uint8_t* from = to - distance;
          for (size_t k = 0; k < length; ++k) to[k] = from[k];
          out += length;
        }
      }
      continue;
    }

    // Near either end: item by item with every bound checked.
    for (int item = 0; item < 8; ++item, flags >>= 1) {
      if (out >= capacity) goto done;
      if (flags & 1) {
        if (in >= srcLen) goto done;
        dst[out++] = src[in++];
      } else {
        if (srcLen - in < 2) goto done;
        unsigned a = src[in], b = src[in + 1];
        in += 2;
        size_t length = (b & 0x0F) + 3;
        out = CopyFromStart(dst, out, capacity, Distance(out, a | ((b & 0xF0) << 4)), length);
      }
    }
  }
done:
  if (outLength) *outLength = out;
  return true;
}

namespace {

// The binary-tree match finder: one node per window position keyed by the
// 18 bytes starting there, and 256 roots (one per first byte) at N + 1 + c.
struct CEncoderState {
  uint8_t window[N + F - 1];
  int left[N + 257];
  int right[N + 257];
  int parent[N + 257];
  int matchPosition = 0;
  int matchLength = 0;

  CEncoderState() {
    std::memset(window, 0, sizeof window);
    for (int i = 0; i < N + 257; ++i) left[i] = right[i] = parent[i] = NIL;
  }

  void InsertNode(int r) {
    int cmp = 1;
    const uint8_t* key = &window[r];
    int p = N + 1 + key[0];
    right[r] = left[r] = NIL;
    matchLength = 0;
    for (;;) {
      if (cmp >= 0) {
        if (right[p] != NIL) {
          p = right[p];
        } else {
          right[p] = r;
          parent[r] = p;
          return;
        }
      } else {
        if (left[p] != NIL) {
          p = left[p];
        } else {
          left[p] = r;
          parent[r] = p;
          return;
        }
      }
      int i;
      for (i = 1; i < F; ++i)
        if ((cmp = key[i] - window[p + i]) != 0) break;
      if (i > matchLength) {
        matchPosition = p;
        if ((matchLength = i) >= F) break;
      }
    }
    // An identical string: the newer position takes the older one's place.
    parent[r] = parent[p];
    left[r] = left[p];
    right[r] = right[p];
    parent[left[p]] = r;
    parent[right[p]] = r;
    if (right[parent[p]] == p)
      right[parent[p]] = r;
    else
      left[parent[p]] = r;
    parent[p] = NIL;
  }

  void DeleteNode(int p) {
    if (parent[p] == NIL) return;
    int q;
    if (right[p] == NIL) {
      q = left[p];
    } else if (left[p] == NIL) {
      q = right[p];
    } else {
      q = left[p];
      if (right[q] != NIL) {
        do q = right[q];
        while (right[q] != NIL);
        right[parent[q]] = left[q];
        parent[left[q]] = parent[q];
        left[q] = left[p];
        parent[left[p]] = q;
      }
      right[q] = right[p];
      parent[right[p]] = q;
    }
    parent[q] = parent[p];
    if (right[parent[p]] == p)
      right[parent[p]] = q;
    else
      left[parent[p]] = q;
    parent[p] = NIL;
  }
};

}  // namespace

bool LzssEncode(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t* outLength) {
  if (!src || !dst || srcLen == 0) return false;
  std::unique_ptr<CEncoderState> state(new (std::nothrow) CEncoderState);
  if (!state) return false;
  CEncoderState& t = *state;

  size_t read = 0, written = 0;
  uint8_t group[17];
  group[0] = 0;
  int groupLength = 1;
  unsigned mask = 1;

  int s = 0, r = N - F;
  int len = 0;
  while (len < F && read < srcLen) t.window[r + len++] = src[read++];
  for (int i = 1; i <= F; ++i) t.InsertNode(r - i);
  t.InsertNode(r);

  do {
    if (t.matchLength > len) t.matchLength = len;
    if (t.matchLength <= kLzssThreshold) {
      t.matchLength = 1;
      group[0] |= static_cast<uint8_t>(mask);
      group[groupLength++] = t.window[r];
    } else {
      group[groupLength++] = static_cast<uint8_t>(t.matchPosition);
      group[groupLength++] = static_cast<uint8_t>(((t.matchPosition >> 4) & 0xF0) |
                                                  (t.matchLength - (kLzssThreshold + 1)));
    }
    mask = (mask << 1) & 0xFF;
    if (mask == 0) {
      std::memcpy(dst + written, group, static_cast<size_t>(groupLength));
      written += static_cast<size_t>(groupLength);
      group[0] = 0;
      groupLength = 1;
      mask = 1;
    }
    int last = t.matchLength;
    int i;
    for (i = 0; i < last && read < srcLen; ++i) {
      uint8_t c = src[read++];
      t.DeleteNode(s);
      t.window[s] = c;
      if (s < F - 1) t.window[s + N] = c;
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      t.InsertNode(r);
    }
    while (i++ < last) {
      t.DeleteNode(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) t.InsertNode(r);
    }
  } while (len > 0);

  if (groupLength > 1) {
    std::memcpy(dst + written, group, static_cast<size_t>(groupLength));
    written += static_cast<size_t>(groupLength);
  }
  if (outLength) *outLength = written;
  return true;
}
