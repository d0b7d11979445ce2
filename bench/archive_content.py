"""What the archive benchmarks pack: bytecode-like class files and log-like text, drawn from one
seeded generator, so that every run makes the same bytes."""
import random


class Content:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.words = [("".join(self.rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(self.rng.randint(3, 14)))).encode()
                      for _ in range(3000)]

    def class_like(self, size):
        # Bytecode-ish: a constant pool of identifiers and short binary runs.
        parts, n = [b"\xca\xfe\xba\xbe\x00\x00\x00\x3d"], 8
        while n < size:
            w = self.rng.choice(self.words) + bytes([self.rng.randrange(256), self.rng.randrange(16)])
            parts.append(w)
            n += len(w)
        return b"".join(parts)[:size]

    def log_like(self, size):
        lines, n = [], 0
        while n < size:
            rng = self.rng
            line = b"[%02d:%02d:%02d] [Render thread/INFO]: " % (rng.randrange(24), rng.randrange(60), rng.randrange(60))
            line += b" ".join(rng.choice(self.words) for _ in range(rng.randint(4, 16))) + b"\n"
            lines.append(line)
            n += len(line)
        return b"".join(lines)[:size]
