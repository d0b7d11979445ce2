// Texts of the creeper mini-game.
export const title = '🥚 Creeper-Jagd!';
export const close = '✕';
export const timeLeft = (s: number) => `⏱️ ${s}s`;
export const score = (n: number) => `💥 ${n}`;
export const best = (n: number) => `🏆 ${n}`;
export const introLead = 'Creeper tauchen auf — ';
export const introBold = 'klick sie weg';
export const introEnd = ', bevor sie verschwinden!';
export const start = "▶ Los geht's!";
export const result = (n: number) => `💥 ${n} Creeper erwischt!`;
export const record = ' 🏆 Neuer Rekord!';
export const again = '🔁 Nochmal!';
export const creeperLabel = 'Creeper';
export const secret = 'Psst — du hast das Geheimnis gefunden! 🤫';
